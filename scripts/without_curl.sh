#!/bin/sh
# Runs a command where libcurl cannot be loaded, as on a system without it: every libcurl library
# hidden (scripts/without_libraries.sh). The command's own status is the script's.
#   sh scripts/without_curl.sh COMMAND [ARGUMENTS...]
exec sh "$(dirname "$0")/without_libraries.sh" 'libcurl.so.*' 'libcurl-gnutls.so.*' --name libcurl.so.4 -- "$@"
