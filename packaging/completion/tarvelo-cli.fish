# fish completion for tarvelo-cli

set -l commands info checksum smd2bin gems multi engines verify rename check patch diff

# Folders, and the files whose extension (any case) is one of $argv[1], e.g. 'smd|md'.
function __tarvelo_cli_files
    for path in (commandline -ct)*
        if test -d $path
            echo $path/
        else if string match -qir -- '\.('$argv[1]')$' $path
            echo $path
        end
    end
end

complete -c tarvelo-cli -f
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a info -d 'Show the header of each image'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a checksum -d 'Compare or repair the header checksum'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a smd2bin -d 'Convert SMD images into plain images'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a gems -d 'Retune the GEMS sound driver'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a multi -d 'Join games into one multi-game image'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a engines -d 'Look up games in the sound-engine table'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a verify -d 'Look up images in DAT files'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a rename -d "Give images their DAT's names"
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a check -d "Check each image's header field by field"
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a patch -d 'Apply an IPS, BPS or UPS patch'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -a diff -d 'Make a patch from two games'
complete -c tarvelo-cli -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'Show the version'
complete -c tarvelo-cli -s h -l help -d 'Show the help'

complete -c tarvelo-cli -n '__fish_seen_subcommand_from info' -l json -d 'Every header field as JSON'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from checksum' -l fix -d 'Write the computed checksum into bad images'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from checksum' -l json -d 'The verdicts as JSON'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from check' -l fix-rom-end -d 'Write the ROM end and checksum for the whole file'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from check' -l json -d 'The findings as JSON'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from info checksum smd2bin check' -s r -l recursive -d 'Take folders and their subfolders too'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from checksum multi' -s f -l force -d 'Repair a file without a cartridge header too'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from smd2bin' -s f -l force -d 'Replace a file at the output name'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from gems' -s v -l verbose -d 'Show the steps on standard error'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from gems' -l preset -x -a 'Pellomar Very-Hi Little-Hi Default Little-Low Very-Low' -d 'Preset scale'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from gems' -l fm -x -d 'FM scale'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from gems' -l psg -x -d 'PSG scale'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from gems' -l no-checksum -d 'Leave the stored checksum as it is'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from multi' -s o -l output -rF -d 'The multi-game image to write'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from multi' -l fix-crc -d "Repair each game's checksum first"
complete -c tarvelo-cli -n '__fish_seen_subcommand_from multi' -l no-swap -d 'Keep the byte order'

complete -c tarvelo-cli -n '__fish_seen_subcommand_from verify rename' -l dat -rF -d 'A DAT file (XML or text)'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from verify rename' -s r -l recursive -d 'Walk the folders among the paths'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from verify' -l missing -d "Add the DAT's games that no path holds"
complete -c tarvelo-cli -n '__fish_seen_subcommand_from verify' -l json -d 'The results as JSON'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from rename' -s n -l dry-run -d 'Show what would be done, change nothing'

complete -c tarvelo-cli -n '__fish_seen_subcommand_from patch diff' -s o -l output -rF -d 'The file to write'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from patch diff' -s f -l overwrite -d 'Replace the output when it exists'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from patch' -l fix-checksum -d "Repair the result's checksum"
complete -c tarvelo-cli -n '__fish_seen_subcommand_from patch' -l force -d 'Apply to the plain game whatever its CRC32'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from patch' -l dat -rF -d 'A DAT file that names the source game'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from patch' -l info -d 'Describe the patches'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from diff' -l format -x -a 'ips bps ups' -d 'The patch format'
complete -c tarvelo-cli -n '__fish_seen_subcommand_from patch diff' -a "(__tarvelo_cli_files 'bin|gen|smd|md|zip|7z|gz|ips|bps|ups')"

complete -c tarvelo-cli -n '__fish_seen_subcommand_from verify' -a "(__tarvelo_cli_files 'bin|gen|smd|md|zip|7z|gz')"
complete -c tarvelo-cli -n '__fish_seen_subcommand_from rename' -a "(__tarvelo_cli_files 'bin|gen|smd|md')"
complete -c tarvelo-cli -n '__fish_seen_subcommand_from info checksum gems multi check' -a "(__tarvelo_cli_files 'bin|gen|smd|md')"
complete -c tarvelo-cli -n '__fish_seen_subcommand_from smd2bin' -a "(__tarvelo_cli_files 'smd|md')"
