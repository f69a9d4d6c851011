/*
 * Runs one retuning from input path to replaced output: it reads the image, fixes the tables in
 * memory, then stores the checksum over the changed bytes, and only then writes and commits.
 * Progress and status text go out through Reporter between the steps.
 */
#include "gems/gems_fix_run.h"

#include <cerrno>
#include <cstdint>
#include <limits>

#include "gems/pitch_tables.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/replacing_file.h"
#include "rom/a_byte.h"
#include "rom/byte_order.h"
#include "rom/checksum.h"
#include "rom/rom_layout.h"

namespace tarvelo {

namespace {

constexpr int kCreateStep = 1;
constexpr int kTableStep = 10;
constexpr int kChecksumStep = 10;
constexpr int kWriteStep = 1;
// The checksum word ends exactly at the minimum size, so an image that passes the size test has
// room for it.
static_assert(rom_layout::kHdrCrcOffset + 2 == kGemsMinChecksumImage);

// Calling an empty std::function throws, so each call is guarded here. Only a reference is kept:
// the callbacks must outlive the reporter.
class Reporter final {
  public:
    explicit Reporter(const GemsFixCallbacks& callbacks) : m_callbacks(callbacks) {}

    void Clear() const {
        if (m_callbacks.clearStatus) m_callbacks.clearStatus();
    }
    void Append(std::string_view piece) const {
        if (m_callbacks.appendStatus) m_callbacks.appendStatus(piece);
    }
    void Start(int maximum) const {
        if (m_callbacks.startProgress) m_callbacks.startProgress(maximum);
    }
    void Advance(int step) const {
        if (m_callbacks.advanceProgress) m_callbacks.advanceProgress(step);
    }

  private:
    const GemsFixCallbacks& m_callbacks;
};

// Needs an image of at least kGemsMinChecksumImage bytes, already retuned. The end passed on is
// the last byte's index, not the size, and only the sum's low 16 bits are stored: 0x12345 becomes
// 0x2345.
void StoreChecksum(a_byte& image) {
    const auto last = static_cast<std::int32_t>(image.size() - 1);
    const std::int32_t sum =
        CalcChecksum(static_cast<std::int32_t>(rom_layout::kDataOffset), last, image);
    WriteBigEndian16(image.data() + rom_layout::kHdrCrcOffset,
                     static_cast<std::uint16_t>(sum & 0xFFFF));
}

}  // namespace

int GemsFixProgressMaximum(bool checksumStep) {
    // 32 with the checksum step, 22 without.
    return kCreateStep + 2 * kTableStep + (checksumStep ? kChecksumStep : 0) + kWriteStep;
}

GemsFixResult RunGemsFix(const GemsFixRequest& request, const GemsFixCallbacks& callbacks) {
    GemsFixResult result;
    if (request.inPath.empty() || request.outPath.empty()) return result;
    result.ran = true;
    const Reporter report(callbacks);
    report.Clear();
    report.Append("Loading..\r\n");

    ByteFile input = ByteFile::OpenRead(request.inPath);
    const std::int64_t size = input.Size();
    // The checksum takes 32-bit offsets.
    if (size > std::numeric_limits<std::int32_t>::max()) throw IoError(EFBIG, request.inPath);
    // The read overwrites every byte: a_byte leaves them uninitialised rather than zero them first.
    a_byte image(static_cast<std::size_t>(size));
    // Decided once, so that the announced maximum and the steps taken agree: an image too short
    // for the checksum must not leave its 10 in the total.
    const bool checksumStep = request.fixChecksum && image.size() >= kGemsMinChecksumImage;
    report.Start(GemsFixProgressMaximum(checksumStep));
    input.ReadExact(image.data(), image.size());

    // The input is in memory before anything is created, so the output may be the input.
    ReplacingFile output(request.outPath);
    report.Advance(kCreateStep);

    // Both tables are found in one pass over the image; the steps are reported as before.
    const GemsTablesFixed fixed = FixGemsTables(image, request.fmScale, request.psgScale);
    result.fmFixed = fixed.fm;
    report.Append(result.fmFixed ? "fm fixed" : "fm not fixed");
    report.Advance(kTableStep);

    result.psgFixed = fixed.psg;
    report.Append(result.psgFixed ? "\r\npsg fixed\r\n" : "\r\npsg not fixed\r\n");
    report.Advance(kTableStep);
    // Leaves before Commit, with the bar at 21 and `written` still false. One table found is
    // enough to go on.
    if (!result.fmFixed && !result.psgFixed) return result;

    if (checksumStep) {
        report.Append("checksum fix..\r\n");
        StoreChecksum(image);
        result.checksumWritten = true;
        report.Advance(kChecksumStep);
    }

    output.file().Write(image.data(), image.size());
    report.Advance(kWriteStep);

    // Must follow the complete write, since this is what replaces the output; an exception before
    // it skips the replacement.
    output.Commit();
    result.written = true;
    input.Close();
    report.Append("Fix Finished!");
    return result;
}

std::string NoPitchTableText(const std::string& outName) {
    return "no GEMS pitch table found; " + outName + " not written";
}

}  // namespace tarvelo
