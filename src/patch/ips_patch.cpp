#include "patch/ips_patch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "patch/patch_format.h"

namespace tarvelo::patch {

namespace {

constexpr std::uint8_t kMagic[] = {'P', 'A', 'T', 'C', 'H'};
constexpr std::uint32_t kEndMarker = 0x454F46;  // "EOF" read as an offset
constexpr std::size_t kTruncationSize = 3;
constexpr std::size_t kRecordHeader = 5;  // offset and length
constexpr std::size_t kLongestRecord = 0xFFFF;
constexpr std::size_t kShortestRun = 9;  // a run record costs 8 bytes

struct IpsRecord {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool run = false;
    std::uint8_t value = 0;  // of a run
};

// Walks the records; `visit` gets each with the reader at its data. Returns the summary.
template <typename Visit>
IpsSummary ReadRecords(PatchBytes& patch, Visit visit) {
    PatchReader in(patch, patch.size());
    std::uint8_t magic[sizeof kMagic];
    in.Read(magic, sizeof magic);
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        throw PatchError("not an IPS patch: it does not start with \"PATCH\"");
    IpsSummary summary;
    for (;;) {
        if (in.left() < 3)
            throw PatchError("the patch ends early, at byte " + std::to_string(patch.size()) +
                             ", without its end marker \"EOF\"");
        const std::uint32_t offset = in.BigEndian(3);
        if (offset == kEndMarker) break;
        IpsRecord record;
        record.offset = offset;
        record.length = in.BigEndian(2);
        if (record.length == 0) {
            record.run = true;
            record.length = in.BigEndian(2);
            record.value = in.Byte();
            ++summary.runs;
        } else if (record.length > in.left()) {
            throw PatchError("the patch ends early, at byte " + std::to_string(patch.size()) +
                             ", inside the record for offset " + std::to_string(offset));
        }
        ++summary.records;
        if (record.length > 0)
            summary.end =
                std::max<std::uint64_t>(summary.end, std::uint64_t{offset} + record.length);
        visit(record, in);
    }
    if (in.left() == kTruncationSize) {
        summary.truncates = true;
        summary.truncatedSize = in.BigEndian(3);
    } else if (!in.AtEnd()) {
        throw PatchError(std::to_string(in.left()) +
                         " bytes after the patch's end marker \"EOF\": not an IPS patch this "
                         "program can read");
    }
    return summary;
}

}  // namespace

IpsSummary DescribeIps(PatchBytes& patch) {
    return ReadRecords(patch, [](const IpsRecord& record, PatchReader& in) {
        if (!record.run) in.Skip(record.length);
    });
}

std::vector<std::uint8_t> ApplyIps(PatchBytes& patch, std::span<const std::uint8_t> source) {
    std::vector<std::uint8_t> result(source.begin(), source.end());
    const IpsSummary summary = ReadRecords(patch, [&](const IpsRecord& record, PatchReader& in) {
        if (record.length == 0) return;
        const std::size_t end = std::size_t{record.offset} + record.length;
        // At most 16 MiB and 64 KiB, whatever the patch.
        if (end > result.size()) result.resize(end);
        if (record.run)
            std::fill_n(result.begin() + record.offset, record.length, record.value);
        else
            in.Read(result.data() + record.offset, record.length);
    });
    if (summary.truncates) {
        if (summary.truncatedSize > result.size())
            throw PatchError("the patch cuts the result to " +
                             std::to_string(summary.truncatedSize) + " bytes, more than its " +
                             std::to_string(result.size()));
        result.resize(summary.truncatedSize);
    }
    return result;
}

namespace {

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::size_t RunLength(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t end) {
    std::size_t at = from + 1;
    while (at < end && bytes[at] == bytes[from]) ++at;
    return at - from;
}

// No record may start at the offset that reads as "EOF", nor at 16 MiB or later.
void CheckRecordStart(std::size_t offset) {
    if (offset >= kIpsOffsetLimit)
        throw PatchError("the modified game differs from the original at byte " +
                         std::to_string(offset) +
                         ", past the 16 MiB that IPS offsets reach: use BPS or UPS");
}

// Records for target[from, end), which are written whole: runs where they pay, data elsewhere.
void AppendRecords(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> target,
                   std::size_t from, std::size_t end) {
    std::size_t dataStart = from;
    const auto flushData = [&](std::size_t upTo) {
        // Starting a byte earlier rewrites a byte with its own value.
        if (dataStart == kEndMarker && dataStart < upTo) --dataStart;
        while (dataStart < upTo) {
            std::size_t length = std::min(kLongestRecord, upTo - dataStart);
            if (dataStart + length == kEndMarker && length < upTo - dataStart) --length;
            CheckRecordStart(dataStart);
            AppendBigEndian(out, static_cast<std::uint32_t>(dataStart), 3);
            AppendBigEndian(out, static_cast<std::uint32_t>(length), 2);
            out.insert(out.end(), target.begin() + dataStart, target.begin() + dataStart + length);
            dataStart += length;
        }
    };
    std::size_t at = from;
    while (at < end) {
        const std::size_t run = RunLength(target, at, end);
        // A run inside data must pay for the data record that follows it too.
        if (run >= kShortestRun + (at + run < end ? kRecordHeader : 0) && at != kEndMarker) {
            flushData(at);
            for (std::size_t left = run; left > 0;) {
                std::size_t length = std::min(kLongestRecord, left);
                if (at + length == kEndMarker && length < left) --length;
                CheckRecordStart(at);
                AppendBigEndian(out, static_cast<std::uint32_t>(at), 3);
                AppendBigEndian(out, 0, 2);
                AppendBigEndian(out, static_cast<std::uint32_t>(length), 2);
                out.push_back(target[at]);
                at += length;
                left -= length;
            }
            dataStart = at;
        } else {
            at += run;
        }
    }
    flushData(end);
}

}  // namespace

std::vector<std::uint8_t> MakeIpsPatch(std::span<const std::uint8_t> source,
                                       std::span<const std::uint8_t> target) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    const std::size_t common = std::min(source.size(), target.size());
    // The bytes to write: those that differ, and every byte past the source's end.
    std::size_t at = 0;
    const auto differs = [&](std::size_t i) { return i >= common || source[i] != target[i]; };
    while (at < target.size()) {
        if (!differs(at)) {
            ++at;
            continue;
        }
        // A stretch of changes; equal gaps shorter than a record's header join it.
        std::size_t end = at + 1;
        for (std::size_t equal = 0; end < target.size(); ++end) {
            if (differs(end)) {
                equal = 0;
            } else if (++equal > kRecordHeader) {
                end -= equal - 1;
                break;
            }
        }
        while (end > at && !differs(end - 1)) --end;
        AppendRecords(out, target, at, end);
        at = end;
    }
    out.insert(out.end(), {'E', 'O', 'F'});
    if (target.size() < source.size()) {
        if (target.size() >= kIpsOffsetLimit)
            throw PatchError("the modified game is cut to " + std::to_string(target.size()) +
                             " bytes, more than an IPS patch can state: use BPS or UPS");
        AppendBigEndian(out, static_cast<std::uint32_t>(target.size()), 3);
    }
    return out;
}

}  // namespace tarvelo::patch
