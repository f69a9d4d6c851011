#include "cli/cli_help.h"

namespace tarvelo::cli {

// Every option named here must be in the manual page and the shell completion too; a test
// compares them.

const std::string_view kGeneralHelp = R"(Usage: tarvelo-cli COMMAND [OPTION]... [FILE]...
Mega Drive cartridge images from the command line, as the Tarvelo window handles them.

Commands:
  info [--json] [-r] FILE...
      Show the header of each image as the information panel does.
  checksum [--fix [-f]] [--json] [-r] FILE...
      Compare the stored with the computed checksum of each image; repair it.
  smd2bin [-f] [-r] FILE...
      Convert each SMD image into a .bin image beside it.
  gems (--preset NAME | --fm SCALE --psg SCALE) [--no-checksum] [-v] IN OUT
      Retune the GEMS sound driver of IN into OUT.
  multi -o OUT [--fix-crc [-f]] [--no-swap] GAME...
      Join the games into one multi-game image.
  engines [TEXT...]
      List the games of the sound-engine table whose title contains TEXT.
  verify --dat FILE [--dat FILE]... [-r] [--missing] [--json] PATH...
      Look up each image, also inside archives, in DAT files: OK, BAD DUMP or
      UNKNOWN.
  rename --dat FILE [--dat FILE]... [-r] [-n] PATH...
      Give each image found in a DAT the DAT's name for it, in its own folder.
  check [--fix-rom-end] [--json] [-r] FILE...
      Check each image's header field by field; repair its ROM end.
  patch [-o OUT] [--fix-checksum] [--force] [-f] [--dat FILE]... IMAGE PATCH
      Apply an IPS, BPS or UPS patch to the game IMAGE holds.
  patch --info [--dat FILE]... PATCH...
      Show each patch's format, sizes, CRC32s and metadata.
  diff [--format ips|bps|ups] [-f] -o PATCH ORIGINAL MODIFIED
      Make a patch from the games two files hold.

'tarvelo-cli COMMAND --help' shows the command's own help.

Options:
  -h, --help     show this help and exit
  -V, --version  show the version and exit
  --             end of options: later arguments are file names even if they
                 begin with "-"

Exit status: 0 when everything succeeded, 1 when a file failed (or, for checksum
without --fix, was BAD; for engines, when no title matched; for verify, when an
image is unknown; for check, when an error was found), 2 for a mistake in the
command line.
)";

const std::string_view kInfoHelp = R"(Usage: tarvelo-cli info [--json] [-r] FILE...
Show the header of each .bin, .gen, .md or .smd image as the information panel
does. Whether a file holds a plain, an SMD or a byte-swapped image is told by its
bytes; where they say nothing, by its name.

Options:
  --json           one JSON array with an object for each file: every header
                   field (byte fields as text and hex) and the CRC32, MD5, SHA-1
                   and SHA-256 of the plain image it holds, or the file's error
  -r, --recursive  take folders too: the images in them and their subfolders
  -h, --help       show this help and exit

Exit status: 0 when every file was read, 1 when one failed, 2 for a mistake in
the command line.
)";

const std::string_view kChecksumHelp =
    R"(Usage: tarvelo-cli checksum [--fix [-f]] [--json] [-r] FILE...
Compare the stored with the computed checksum of each plain image (.bin, .gen,
.md, or .smd holding one) and print OK or BAD with both. SMD and byte-swapped
images are refused: a repair there would damage the game.

Options:
  --fix            write the computed checksum into each BAD image, changing
                   only its two checksum bytes; a file without a cartridge
                   header ("SEGA" at 0x100 or 0x101) is not fixed
  -f, --force      with --fix, fix a file without that header too
  --json           one JSON array with an object for each file: both
                   checksums, whether they matched and whether the file was
                   fixed, or the file's error
  -r, --recursive  take folders too: the plain images in them and their
                   subfolders
  -h, --help       show this help and exit

Exit status: 0 when every image is OK (or was fixed), 1 when one failed or, without
--fix, was BAD, 2 for a mistake in the command line.
)";

const std::string_view kSmdToBinHelp = R"(Usage: tarvelo-cli smd2bin [-f] [-r] FILE...
Convert each SMD image (told by its bytes) into a .bin image beside it. A file
of that name is left as it is unless it already holds the conversion.

Options:
  -f, --force      replace a file of that name
  -r, --recursive  take folders too: the .smd files in them and their subfolders
                   that hold SMD images
  -h, --help       show this help and exit

Exit status: 0 when every image was converted, 1 when one failed, 2 for a
mistake in the command line.
)";

const std::string_view kGemsHelp =
    R"(Usage: tarvelo-cli gems (--preset NAME | --fm SCALE --psg SCALE) [--no-checksum] [-v] IN OUT
Retune the GEMS sound driver of IN by its FM and PSG pitch tables and write the
result to OUT (which may be IN), then print which tables were retuned. When IN
holds neither table, nothing is written.

Options:
  --preset NAME    Pellomar, Very Hi, Little Hi, Default, Little Low, Very Low
                   (any case; "-" or "_" for the blank)
  --fm SCALE       the FM tables' scale, with --psg
  --psg SCALE      the PSG tables' scale, with --fm
  --no-checksum    leave the stored checksum as it is
  -v, --verbose    show the run's steps on standard error
  -h, --help       show this help and exit

A scale is a number greater than 0 with "." as the decimal point; 1 keeps the
pitch.

Exit status: 0 when OUT was written, 1 when a file failed or IN holds no GEMS
table, 2 for a mistake in the command line.
)";

const std::string_view kMultiHelp =
    R"(Usage: tarvelo-cli multi -o OUT [--fix-crc [-f]] [--no-swap] GAME...
Join the games into one multi-game image OUT, each padded with 0xFF to the size
of the largest.

Options:
  -o, --output OUT  the multi-game image to write
  --fix-crc         first repair each plain game's checksum in its own file (not
                    of a file without a cartridge header)
  -f, --force       with --fix-crc, repair a file without that header too
  --no-swap         keep the byte order (the bytes of every pair are exchanged
                    otherwise)
  -h, --help        show this help and exit

Exit status: 0 when OUT was written, 1 when a game or OUT failed, 2 for a
mistake in the command line.
)";

const std::string_view kEnginesHelp = R"(Usage: tarvelo-cli engines [TEXT...]
List the games of the sound-engine reference table whose title contains TEXT
(any case; several words are one text), each with its engine, separated by a
tab. Without TEXT every game is listed.

Options:
  -h, --help  show this help and exit

Exit status: 0 when a game was listed, 1 when none matched, 2 for a mistake in
the command line.
)";

const std::string_view kVerifyHelp =
    R"(Usage: tarvelo-cli verify --dat FILE [--dat FILE]... [-r] [--missing] [--json] PATH...
Look up each image in the DAT files (XML or text format) by the digests of the
plain image it holds: an SMD image de-interleaved, a byte-swapped one swapped
back. Images inside .zip, .7z and .gz archives are read as members
(ARCHIVE/MEMBER). Each image gets one line: OK with the game and the DAT's name
for it, BAD DUMP where the DAT marks it so, or UNKNOWN; each further DAT that
knows it adds its own. An entry is matched by size and SHA-1 where the DAT
gives one, else by MD5, else by size and CRC32, else by CRC32 alone (the line
says so); an SMD image also by the game inside its last block. A DAT that
cannot be read or holds no game stops the run with its file and line.

Options:
  --dat FILE       a DAT file (also zipped, or a folder of DATs); give it once
                   for each
  -r, --recursive  take folders too: the images and archives in them and their
                   subfolders
  --missing        add the DAT's games that no path holds (a name listed several
                   times once, with its count), and a have/miss count for each
                   DAT
  --json           the same as one JSON array: an object for each image (its
                   digests and matches), missing game and DAT report
  -h, --help       show this help and exit

Exit status: 0 when every image is known (a bad dump too), 1 when one is
unknown or failed or a DAT cannot be read, 2 for a mistake in the command line.
)";

const std::string_view kRenameHelp =
    R"(Usage: tarvelo-cli rename --dat FILE [--dat FILE]... [-r] [-n] PATH...
Give each image that a DAT knows as a good dump the DAT's name for it, in its
own folder. The image keeps its own extension where that names the same kind of
image (a .bin stays .bin where the DAT says .md). A file is never replaced: a
name that is taken is reported and the image skipped. A DAT name holding a path
separator, "..", a control byte or more than 255 bytes is refused. Where
several images would take one name, the DAT's image itself wins over an SMD or
byte-swapped copy. Unknown images, bad dumps and images inside archives are not
renamed.

Options:
  --dat FILE       a DAT file (also zipped, or a folder of DATs); give it once
                   for each
  -r, --recursive  take folders too: the images in them and their subfolders
  -n, --dry-run    show what would be done and change nothing
  -h, --help       show this help and exit

Exit status: 0 when every image has its DAT's name, 1 when one has not (or a
DAT cannot be read), 2 for a mistake in the command line.
)";

const std::string_view kCheckHelp =
    R"(Usage: tarvelo-cli check [--fix-rom-end] [--json] [-r] FILE...
Check the header of each .bin, .gen, .md or .smd image field by field and print
one line for each finding, with its severity, what the field holds and what is
expected, or OK. Errors: a wrong checksum, a ROM end past the file or past 4 MiB
without the SSF mapper's system text, that text with backup RAM, a malformed
backup-RAM field, a system text that does not start with SEGA. Warnings: bytes
past the ROM end that change the sum, an unknown system text, region code,
device letter or serial form. A disc image is refused.

Options:
  --fix-rom-end    write the file's size - 1 as the ROM end and the sum over the
                   whole file as the checksum into each plain image where they
                   differ (not above 4 MiB without the SSF mapper's text); the
                   file is replaced as a whole, and the lines describe it after
  --json           one JSON array with an object for each file: its system,
                   its findings and whether it was fixed, or the file's error
  -r, --recursive  take folders too: the images in them and their subfolders,
                   disc images left out
  -h, --help       show this help and exit

Exit status: 0 when no error was found (warnings aside), 1 when one was or a
file failed, 2 for a mistake in the command line.
)";

const std::string_view kPatchHelp =
    R"(Usage: tarvelo-cli patch [-o OUT] [--fix-checksum] [--force] [-f] [--dat FILE]... IMAGE PATCH
  or:  tarvelo-cli patch --info [--dat FILE]... PATCH...
Apply an IPS, BPS or UPS patch (told by its first bytes, not its name) to the game
IMAGE holds: a plain, SMD or byte-swapped image, or the one image in a .zip, .7z or
.gz archive. A BPS or UPS patch goes to whichever of the file's own bytes or its
plain game has the source CRC32 it states; for neither nothing is written. An IPS
patch goes to the plain game. The result must have the target CRC32 the patch
states, or nothing is written, and is written in the form of IMAGE (an SMD image
stays one, an archive's game becomes a plain image), by default beside PATCH
under its name with IMAGE's extension. Nothing is written for a patch that is
damaged, ends early, writes past a limit or claims more than 64 MiB.

Options:
  -o, --output OUT  write the result to OUT
  --fix-checksum    repair the result's header checksum (after the CRC32 check)
  --force           apply a BPS or UPS patch to the plain game whatever its CRC32
  -f, --overwrite   replace OUT when it exists
  --dat FILE        name the game the patch is for from this DAT (repeatable)
  --info            show each PATCH's format, sizes, CRC32s and metadata and check
                    it as far as can be without its source
  -h, --help        show this help and exit

Exit status: 0 when the result was written (or every patch was read), 1 when a
file failed or the image is not the patch's source, 2 for a mistake in the
command line.
)";

const std::string_view kDiffHelp =
    R"(Usage: tarvelo-cli diff [--format ips|bps|ups] [-f] -o PATCH ORIGINAL MODIFIED
Make a patch that turns the plain game ORIGINAL holds into the one MODIFIED holds
(either a plain, SMD or byte-swapped image, or an archive's one image). The format
is --format's, else PATCH's extension's. A BPS patch copies what the original or
the result so far already holds, so an insertion or a moved block costs only its
own bytes. IPS reaches only the first 16 MiB of a game.

Options:
  -o, --output PATCH    the patch to write
  --format FORMAT       ips, bps or ups
  -f, --overwrite       replace PATCH when it exists
  -h, --help            show this help and exit

Exit status: 0 when PATCH was written, 1 when a file failed or the change cannot
be put in the format, 2 for a mistake in the command line.
)";

}  // namespace tarvelo::cli
