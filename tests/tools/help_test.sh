#!/bin/bash
# Every program answers --help and -h with its usage on standard output, nothing on
# standard error, and exit status 0; and none of them does its real work instead.
set -u
failed=0
for program in "$@"; do
  for flag in --help -h; do
    out=$(cd "$(mktemp -d)" && "$program" "$flag" 2>/tmp/help_err.$$; echo "rc=$?")
    rc=${out##*rc=}
    text=${out%rc=*}
    name=$(basename "$program")
    if [ "$rc" != 0 ]; then echo "FAIL: $name $flag exits $rc"; failed=1; fi
    if [ -s /tmp/help_err.$$ ]; then echo "FAIL: $name $flag writes to stderr: $(head -c 200 /tmp/help_err.$$)"; failed=1; fi
    case "$text" in
      usage:*) ;;
      *) echo "FAIL: $name $flag prints no usage: $(printf '%s' "$text" | head -c 200)"; failed=1 ;;
    esac
  done
done
rm -f /tmp/help_err.$$
[ $failed = 0 ] && echo "every program answers --help and -h"
exit $failed
