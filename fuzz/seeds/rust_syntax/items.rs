//! Crate docs.
use std::collections::{HashMap, HashSet as Set};

/// A thing.
#[derive(Debug, Clone)]
pub struct Thing<'a, T: Clone> { name: &'a str, items: Vec<T> }

impl<'a, T: Clone> Thing<'a, T> {
    pub fn new(name: &'a str) -> Self { Self { name, items: Vec::new() } }
    fn count(&self) -> usize { self.items.iter().filter(|x| true).count() }
}

macro_rules! twice { ($e:expr) => { $e; $e }; }

#[cfg(test)]
mod tests { #[test] fn t() { let r = r#"raw"#; assert_eq!(1 + 1, 2); } }
