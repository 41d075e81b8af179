/*
 * Turns build progress into lines by two filters in turn: `skipped_tick` thins download ticks by
 * comparing a step with the one before, then `line_for` drops a text equal to the last one
 * printed.
 */
#include "runs/native_build/build_printer.hpp"

#include <unistd.h>

#include <cstdio>

namespace varneth::native_build {

namespace {
using StepKind = native_mods::NativeBuildProgress::Kind;
}  // namespace

BuildPrinter BuildPrinter::for_stderr() { return BuildPrinter(::isatty(STDERR_FILENO) == 1); }

bool BuildPrinter::skipped_tick(native_mods::NativeBuildProgress const& step) const {
    if (m_terminal || !m_last_step || m_last_step->kind != step.kind) {
        return false;
    }
    auto const& last = *m_last_step;
    if (step.kind == StepKind::DownloadingModTools && last.text == step.text) {
        auto total = step.total.value_or(0);
        if (total == 0 || step.done < total) {
            return true;
        }
        // A completing tick is dropped only if the tick before had completed too. A total of 0
        // counts as unknown and never as complete.
        auto last_total = last.total.value_or(0);
        return last_total != 0 && last.done >= last_total;
    }
    if (step.kind == StepKind::DownloadingToolchain) {
        // Off a terminal, fractions 0, 0.4, 1, 1 keep the first 0 and the first 1.
        return step.fraction < 1.0F || last.fraction >= 1.0F;
    }
    return false;
}

std::optional<std::string> BuildPrinter::line_for(native_mods::NativeBuildProgress const& step) {
    std::optional<std::string> line;
    if (!skipped_tick(step)) {
        auto text = native_mods::build_step_text(step);
        if (text != m_last_text) {
            m_last_text = text;
            line = std::move(text);
        }
    }
    // Stored even when no line is printed, so the next tick is compared with its direct
    // predecessor.
    m_last_step = step;
    return line;
}

void BuildPrinter::print(native_mods::NativeBuildProgress const& step) {
    if (auto line = line_for(step)) {
        std::fprintf(stderr, "%s\n", line->c_str());
        std::fflush(stderr);
    }
}

}  // namespace varneth::native_build
