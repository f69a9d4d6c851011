#include "main/overlay_panels.h"

namespace {

const std::vector<const char*> kTaskButtons = {"SpeedButton13", "SpeedButton4",   "SpeedButton8",
                                               "DelButton",     "CheckSumButton", "SEListButton",
                                               "FixButton",     "MultiButton",    "SMDBINButton"};

}  // namespace

const std::array<OverlayRule, 4>& OverlayRules() {
    static const std::array<OverlayRule, 4> rules = {{
        {Overlay::About,
         "AboutBox",
         {"MultiButton", "SEListButton", "FixButton", "DelButton", "ListBox1", "CheckSumButton",
          "SMDBINButton"},
         {"ListBox1", "MultiButton", "SEListButton"}},
        {Overlay::Fix,
         "FixBox",
         {"SpeedButton13", "DelButton", "CheckSumButton", "SEListButton", "SMDBINButton"},
         {"SEListButton", "SpeedButton13", "ListBox1"}},
        {Overlay::SEList,
         "SEListBox",
         kTaskButtons,
         {"ListBox1", "MultiButton", "SEListButton", "SpeedButton13"}},
        {Overlay::Multi,
         "MultiBox",
         kTaskButtons,
         {"MultiButton", "ListBox1", "SEListButton", "SpeedButton13"}},
    }};
    return rules;
}

const OverlayRule& OverlayRuleFor(Overlay panel) {
    for (const OverlayRule& rule : OverlayRules())
        if (rule.panel == panel) return rule;
    return OverlayRules()[0];
}
