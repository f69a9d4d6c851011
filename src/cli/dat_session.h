#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/file_walk.h"
#include "dat/dat_file.h"
#include "dat/dat_index.h"
#include "dat/image_scan.h"
#include "rom/file_kind.h"

namespace tarvelo::cli {

// The DATs of a verify or rename run and the index over them, which refers to them: a session
// stays where it was made.
struct DatSession {
    DatSession() = default;
    DatSession(const DatSession&) = delete;
    DatSession& operator=(const DatSession&) = delete;

    std::vector<dat::DatFile> dats;
    std::unique_ptr<dat::DatIndex> index;
};

// How verify and rename open: the line must name DATs (--dat) and files, none of them "-"
// (UsageError, with `command` leading the message), then every DAT named (a file, the DATs in
// an archive or a folder) is loaded into `session`. A DAT that cannot be read is reported as
// "tarvelo-cli: FILE:LINE: message" and the result is false: nothing else may run. What a DAT
// holds that no image can match is said on standard error.
bool OpenDats(const std::string& command, const ParsedArgs& parsed, DatSession& session);

// The files a DAT run takes from a folder: images and the archives that may hold them.
bool IsImageOrArchive(const std::string& path);

// What a scan hands on: a file of the list that failed before the scan (its error is set, and
// there is no image), or one image the file holds.
struct ScannedImageOf {
    const FoundFile* file = nullptr;
    std::optional<dat::ScannedImage> image;
};

// Hashes the images of every file in the list as `plan` asks, on all the processors the
// process may use (at most 16), one file per worker; hands each image to `found` on the calling
// thread as soon as it and everything before it is done: in the list's order, an archive's
// images in the archive's order; standard output is flushed whenever it waits for more. The
// images waiting stay few whatever an archive holds.
void ScanFiles(const FileList& list, const dat::HashPlan& plan,
               const std::function<void(ScannedImageOf&)>& found);

// The last component of a path, or the member's own name in its archive.
std::string OwnName(const dat::ScannedImage& image);

// The name a file of `kind` named `ownName` takes for the DAT's `datName`: the DAT's, with the
// extension that says what the file holds (the file's own where it names the file's kind, a
// ".bin" staying ".bin" where the DAT says ".md"; else the DAT's where that does; else ".smd"
// for an SMD image).
std::string NameAfterDat(const std::string& datName, const std::string& ownName, FileKind kind);

// The file is named as the DAT names it: rename would leave it as it is.
bool NamedAsDat(const dat::ScannedImage& image, const dat::DatMatch& match);

}  // namespace tarvelo::cli
