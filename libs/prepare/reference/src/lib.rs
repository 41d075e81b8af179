//! The preparation the Varneth launcher performs itself for versions that carry
//! these sources: the pinned game files are checked and imported, the exporters run
//! against the user's own jars, and the facts, blocks, assets and reports are written
//! to `.local/varneth-client/{minecraft}` with the record `varneth-resources.json`
//! (schema 7) and `varneth-prepare.json`.

/// The layout of the prepared output; versions with the same value share prepared data.
pub const OUTPUT_VERSION: u32 = 5;

/// The exporter bundle's rules, read as text: they are part of the bundle's key.
pub const EXPORTER_RULES: &str = include_str!("exporters.rs");
