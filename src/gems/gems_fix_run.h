#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvelo {

// What the GEMS Fix panel hands to a run.
struct GemsFixRequest {
    std::string inPath;
    std::string outPath;
    double fmScale = 1.0;
    double psgScale = 1.0;  // greater than 0
    bool fixChecksum = true;
};

// How a run reports to the panel. Every callback may be empty; each is called on the thread
// that runs the fix.
struct GemsFixCallbacks {
    std::function<void()> clearStatus;
    // Appends a piece of the status text; line breaks are CR LF and come with the pieces.
    std::function<void(std::string_view)> appendStatus;
    // Puts the bar at 0 with this maximum; the run's steps then add up to it exactly.
    std::function<void(int maximum)> startProgress;
    std::function<void(int step)> advanceProgress;
};

struct GemsFixResult {
    bool ran = false;  // false when a path was empty and nothing was done
    bool fmFixed = false;
    bool psgFixed = false;
    bool checksumWritten = false;
    bool written = false;  // the output was replaced
};

// The images too short to hold the header's checksum word get none.
inline constexpr std::size_t kGemsMinChecksumImage = 0x190;

// The bar's maximum for a run: the steps add 1, 10, 10, 10 for the checksum, 1.
int GemsFixProgressMaximum(bool checksumStep);

// Reads the input whole into memory, retunes its FM and PSG tables, optionally stores the
// header checksum, and replaces the output with the result only once it is written in full:
// on any failure the output is left as it was and no temporary file stays behind. The output
// may be the input. With neither table found, the run ends after the table steps and leaves the
// output as it was: a copy that only looks retuned is no result. Failures throw IoError after the
// status pieces written so far; an input of 2 GiB or more is refused with "File too large" before
// anything is allocated.
GemsFixResult RunGemsFix(const GemsFixRequest& request, const GemsFixCallbacks& callbacks);

// Why a run wrote nothing, in every front end: "no GEMS pitch table found; out.bin not written".
std::string NoPitchTableText(const std::string& outName);

}  // namespace tarvelo
