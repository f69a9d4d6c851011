// gems: the GEMS retuning run from one image into another.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/terminal_text.h"
#include "gems/gems_fix_run.h"
#include "gems/gems_presets.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kGemsOptions[] = {
    {"preset", 0, true},       {"fm", 0, true},         {"psg", 0, true},
    {"no-checksum", 0, false}, {"verbose", 'v', false},
};

struct Scales {
    double fm = 1.0;
    double psg = 1.0;
};

// "Very Hi", "very-hi" and "VERY_HI" name the same preset.
std::string PresetKey(std::string_view name) {
    std::string key = UpperAscii(std::string(name));
    for (char& c : key)
        if (c == '-' || c == '_') c = ' ';
    return key;
}

std::string PresetNames() {
    std::string names;
    for (const GemsPreset& preset : kGemsPresets) {
        if (preset.custom) continue;
        if (!names.empty()) names += ", ";
        names += preset.label;
    }
    return names;
}

Scales PresetScales(const std::string& name) {
    for (const GemsPreset& preset : kGemsPresets) {
        if (PresetKey(preset.label) != PresetKey(name)) continue;
        // The panel's Custom entry is its editable boxes; here they are --fm and --psg.
        if (preset.custom) throw UsageError("gems: give custom scales with --fm and --psg");
        return {preset.fmScale(), preset.psgScale()};
    }
    throw UsageError("gems: unknown preset '" + name + "' (presets: " + PresetNames() + ")");
}

// Always with "." as the separator, whatever the user's locale says.
double ParseScale(std::string_view option, const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0)
        throw UsageError("gems: " + std::string(option) + ": '" + text +
                         "' is not a number greater than 0");
    return value;
}

Scales ChosenScales(const ParsedArgs& parsed) {
    const std::string* preset = parsed.Value("preset");
    const std::string* fm = parsed.Value("fm");
    const std::string* psg = parsed.Value("psg");
    if (preset != nullptr) {
        if (fm != nullptr || psg != nullptr)
            throw UsageError("gems: --preset and --fm/--psg exclude each other");
        return PresetScales(*preset);
    }
    if (fm == nullptr || psg == nullptr)
        throw UsageError("gems: give --preset NAME, or both --fm SCALE and --psg SCALE");
    return {ParseScale("--fm", *fm), ParseScale("--psg", *psg)};
}

// Prints the run's status pieces as they come to standard error, with LF line ends; nothing
// unless asked for, since standard output holds the result alone.
class StatusPrinter final {
  public:
    explicit StatusPrinter(bool shown) : m_shown(shown) {}

    void Append(std::string_view piece) {
        // A CR LF pair may in principle be split across two pieces.
        std::string text;
        if (m_pendingCr) text += piece.starts_with('\n') ? "" : "\r";
        m_pendingCr = piece.ends_with('\r');
        if (m_pendingCr) piece.remove_suffix(1);
        text += WithLfLineEnds(piece);
        if (text.empty() || !m_shown) return;
        std::fwrite(text.data(), 1, text.size(), stderr);
        m_lineOpen = text.back() != '\n';
    }
    // Ends the last status line.
    void Finish() {
        if (m_lineOpen) std::fputc('\n', stderr);
        m_lineOpen = false;
    }

  private:
    bool m_shown;
    bool m_pendingCr = false;
    bool m_lineOpen = false;
};

// The result line's words for the tables the run found (at least one).
std::string RetunedText(const GemsFixResult& result) {
    if (result.fmFixed && result.psgFixed) return "FM and PSG tables retuned";
    return result.fmFixed ? "FM table retuned, no PSG table" : "PSG table retuned, no FM table";
}

}  // namespace

int RunGems(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kGemsOptions);
    const Scales scales = ChosenScales(parsed);
    if (parsed.operands().size() != 2) throw UsageError("gems: give one input and one output file");
    GemsFixRequest request;
    request.inPath = parsed.operands()[0];
    request.outPath = parsed.operands()[1];
    if (request.inPath.empty() || request.outPath.empty())
        throw UsageError("gems: a file name is empty");
    RefuseStandardStreams("gems", parsed.operands());
    request.fmScale = scales.fm;
    request.psgScale = scales.psg;
    request.fixChecksum = !parsed.Has("no-checksum");

    StatusPrinter status(parsed.Has("verbose"));
    // Holding the image is the input's affair; nothing else fails before the bar starts.
    bool inputSized = false;
    GemsFixCallbacks callbacks;
    callbacks.appendStatus = [&](std::string_view piece) { status.Append(piece); };
    callbacks.startProgress = [&](int) { inputSized = true; };
    GemsFixResult result;
    try {
        result = RunGemsFix(request, callbacks);
    } catch (...) {
        status.Finish();
        ReportFileError(CurrentErrorPath(inputSized ? request.outPath : request.inPath),
                        CurrentErrorText());
        return kExitFailure;
    }
    status.Finish();
    if (!result.written) {
        ReportFileError(request.inPath, NoPitchTableText(request.outPath));
        return kExitFailure;
    }
    WriteOut(ForTerminal(request.inPath) + " -> " + ForTerminal(request.outPath) + ": " +
             RetunedText(result) + (result.checksumWritten ? ", checksum written\n" : "\n"));
    return kExitSuccess;
}

}  // namespace tarvelo::cli
