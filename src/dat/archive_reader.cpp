#include "dat/archive_reader.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "dat/seven_zip_header.h"
#include "platform/byte_file.h"
#include "platform/paths.h"

namespace tarvelo::dat {

namespace {

bool IsGzipName(const std::string& name) {
    return UpperAscii(ExtensionOf(name)) == ".GZ";
}

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

std::string ErrorText(archive* a, const char* fallback) {
    const char* text = archive_error_string(a);
    return text != nullptr && *text != '\0' ? text : fallback;
}

// Only the formats asked for: a .gz holds one compressed stream; anything else is a 7z archive
// where it starts as one (its listing checked before libarchive unpacks it), else a zip. No
// other format or filter is offered to untrusted bytes, and so no 7z found after a stub of code,
// whose listing would go unchecked.
ArchivePtr NewReader(const std::string& name, const ReadArchiveAt& readAt, std::int64_t size) {
    const bool sevenZip = !IsGzipName(name) && CheckSevenZipListing(readAt, size);
    ArchivePtr a(archive_read_new());
    if (!a) throw ArchiveError("out of memory");
    if (IsGzipName(name)) {
        archive_read_support_filter_gzip(a.get());
        archive_read_support_format_raw(a.get());
    } else if (sevenZip) {
        archive_read_support_format_7zip(a.get());
    } else {
        archive_read_support_format_zip(a.get());
    }
    return a;
}

// What one archive may cost, so that a crafted one ends in time and memory proportional to its
// size: deflate unpacks to at most 1032 times its size, so members that unpack to more (a zip
// whose members overlap, say) are no real archive; nor is one of more members than any
// collection holds, which only costs memory and time.
constexpr std::int64_t kUnpackRatio = 1100;
constexpr std::int64_t kUnpackFloor = std::int64_t{64} << 20;

struct ArchiveBudget {
    explicit ArchiveBudget(std::int64_t archiveSize)
        : bytesLeft(kUnpackFloor + kUnpackRatio * archiveSize) {}
    std::int64_t bytesLeft;
    std::uint64_t membersLeft = kMaxArchiveMembers;
};

// A member's bytes as libarchive unpacks them.
class MemberSource final : public ByteSource {
  public:
    MemberSource(archive* a, ArchiveBudget& budget) : m_archive(a), m_budget(budget) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
        const la_ssize_t got = archive_read_data(m_archive, buffer, capacity);
        if (got >= 0) {
            m_budget.bytesLeft -= got;
            if (m_budget.bytesLeft < 0) {
                m_fatal = true;
                throw ArchiveError(
                    "the members unpack to more than 1100 times the archive's size, which no real "
                    "archive does (members that overlap?); the rest is not checked");
            }
            return static_cast<std::size_t>(got);
        }
        m_fatal = got == ARCHIVE_FATAL;
        throw ArchiveError(ErrorText(m_archive, "damaged member"));
    }
    bool fatal() const { return m_fatal; }

  private:
    archive* m_archive;
    ArchiveBudget& m_budget;
    bool m_fatal = false;
};

// The archive's file through the program's file layer, for libarchive's callbacks.
struct FileInput {
    ByteFile file;
    std::int64_t size = 0;
    std::int64_t position = 0;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(1 << 16);
};

la_ssize_t ReadCallback(archive* a, void* data, const void** block) {
    auto* input = static_cast<FileInput*>(data);
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(
        input->size - input->position, static_cast<std::int64_t>(input->buffer.size())));
    // No exception may unwind through libarchive: it is told the failure's text instead.
    try {
        if (count != 0) input->file.ReadExact(input->buffer.data(), count);
    } catch (...) {
        archive_set_error(a, EIO, "%s", CurrentErrorText().c_str());
        return ARCHIVE_FATAL;
    }
    input->position += static_cast<std::int64_t>(count);
    *block = input->buffer.data();
    return static_cast<la_ssize_t>(count);
}

la_int64_t SeekCallback(archive* a, void* data, la_int64_t offset, int whence) {
    auto* input = static_cast<FileInput*>(data);
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? input->position
                                                   : input->size;
    // Compared without negating the offset, which for INT64_MIN has no value.
    if ((offset < 0 && offset < -base) || (offset > 0 && offset > input->size - base)) {
        archive_set_error(a, EINVAL, "seek outside the file");
        return ARCHIVE_FATAL;
    }
    try {
        input->file.Seek(base + offset);
    } catch (...) {
        archive_set_error(a, EIO, "%s", CurrentErrorText().c_str());
        return ARCHIVE_FATAL;
    }
    input->position = base + offset;
    return input->position;
}

la_int64_t SkipCallback(archive* a, void* data, la_int64_t request) {
    auto* input = static_cast<FileInput*>(data);
    const std::int64_t step = std::min<std::int64_t>(request, input->size - input->position);
    if (step <= 0) return 0;
    return SeekCallback(a, data, step, SEEK_CUR) < 0 ? ARCHIVE_FATAL : step;
}

// libarchive turns the names of an archive into the locale's character set, and in the "C"
// locale, which the program runs in, a name beyond ASCII has none: the member had no name. While
// an archive is read, the thread's character set is UTF-8, so its names come as they are.
class Utf8NamesWhileReading final {
  public:
    Utf8NamesWhileReading() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (utf8 != locale_t{}) m_previous = ::uselocale(utf8);
    }
    ~Utf8NamesWhileReading() {
        if (m_previous != locale_t{}) ::uselocale(m_previous);
    }
    Utf8NamesWhileReading(const Utf8NamesWhileReading&) = delete;
    Utf8NamesWhileReading& operator=(const Utf8NamesWhileReading&) = delete;

  private:
    locale_t m_previous{};
};

// The member's name in UTF-8 as the archive states it (a 7z's UTF-16, a zip's UTF-8 flag),
// whatever the locale; else its bytes as they stand; empty when neither can be had.
std::string MemberName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    if (const char* bytes = archive_entry_pathname(entry)) return bytes;
    return "";
}

void VisitMembers(archive* a, const std::string& name, ArchiveBudget budget,
                  const ArchiveVisitor& visit) {
    const bool gzip = IsGzipName(name);
    if (gzip && archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP)
        throw ArchiveError("not a gzip file");
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) return;
        if (status < ARCHIVE_WARN) throw ArchiveError(ErrorText(a, "damaged archive"));
        if (archive_entry_filetype(entry) != AE_IFREG && !gzip) continue;
        if (budget.membersLeft-- == 0)
            throw ArchiveError(
                "holds more than 100000 members, more than any real archive; the "
                "rest is not checked");
        const std::string member = gzip ? WithoutExtension(LastComponent(name)) : MemberName(entry);
        MemberSource source(a, budget);
        visit(member, source);
        if (source.fatal()) return;
    }
}

}  // namespace

bool IsArchiveName(std::string_view path) {
    const std::string ext = UpperAscii(ExtensionOf(std::string(path)));
    return ext == ".ZIP" || ext == ".7Z" || ext == ".GZ";
}

void ForEachArchiveMember(const std::string& path, const ArchiveVisitor& visit) {
    const Utf8NamesWhileReading utf8Names;
    FileInput input{ByteFile::OpenRead(path)};
    input.size = input.file.Size();
    ArchivePtr a = NewReader(
        path,
        [&](std::int64_t offset, std::uint8_t* out, std::size_t count) {
            input.file.Seek(offset);
            input.file.ReadExact(out, count);
            return count;
        },
        input.size);
    input.file.Seek(0);
    archive_read_set_callback_data(a.get(), &input);
    archive_read_set_read_callback(a.get(), ReadCallback);
    archive_read_set_seek_callback(a.get(), SeekCallback);
    archive_read_set_skip_callback(a.get(), SkipCallback);
    if (archive_read_open1(a.get()) != ARCHIVE_OK)
        throw ArchiveError(ErrorText(a.get(), "not an archive"));
    VisitMembers(a.get(), path, ArchiveBudget(input.size), visit);
}

void ForEachArchiveMemberInMemory(const std::uint8_t* data, std::size_t size,
                                  const std::string& name, const ArchiveVisitor& visit) {
    const Utf8NamesWhileReading utf8Names;
    ArchivePtr a = NewReader(
        name,
        [&](std::int64_t offset, std::uint8_t* out, std::size_t count) {
            std::memcpy(out, data + offset, count);
            return count;
        },
        static_cast<std::int64_t>(size));
    if (archive_read_open_memory(a.get(), data, size) != ARCHIVE_OK)
        throw ArchiveError(ErrorText(a.get(), "not an archive"));
    VisitMembers(a.get(), name, ArchiveBudget(static_cast<std::int64_t>(size)), visit);
}

}  // namespace tarvelo::dat
