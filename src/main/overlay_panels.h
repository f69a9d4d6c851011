#pragma once

#include <array>
#include <vector>

// The four panels that open over the file list, and what each does to the tool bar.
enum class Overlay { About, Fix, SEList, Multi };

struct OverlayRule {
    Overlay panel;
    const char* box;  // the group box's designer name
    std::vector<const char*> disabledOnOpen;
    std::vector<const char*> enabledOnClose;
};

// In stacking order: a panel later in the table lies above the ones before it.
const std::array<OverlayRule, 4>& OverlayRules();
const OverlayRule& OverlayRuleFor(Overlay panel);
