#!/bin/sh
# Runs one fuzz target for a time bound:  fuzz/campaign.sh <target> [seconds]
# Targets: rpp_export cfb_read aaf_import project_xml mxf_unwrap dawproject. The growing corpus is
# build-fuzz/corpus/<target>, crashes go to build-fuzz/artifacts/<target>/ and
# the log to build-fuzz/logs/<target>.log.
set -eu
cd "$(dirname "$0")/.."
target=$1
seconds=${2:-1800}
B=${BUILD_FUZZ:-build-fuzz}
case $target in
  rpp_export|project_xml) maxlen=16384; seeds="fuzz/corpus/$target" ;;
  # Real AAF files run from 0.3 to 2 MB: a shorter bound would cut them.
  aaf_import) maxlen=2097152; seeds="fuzz/corpus/aaf_import" ;;
  mxf_unwrap) maxlen=65536; seeds="fuzz/corpus/mxf_unwrap" ;;
  cfb_read) maxlen=2097152; seeds="fuzz/corpus/cfb_read fuzz/corpus/aaf_import" ;;
  dawproject) maxlen=65536; seeds="fuzz/corpus/dawproject" ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac
mkdir -p "$B/corpus/$target" "$B/artifacts/$target" "$B/logs"
[ -d "fuzz/regressions/$target" ] && seeds="$seeds fuzz/regressions/$target"
exec "$B/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=$maxlen -print_final_stats=1 -artifact_prefix="$B/artifacts/$target/" \
  "$B/corpus/$target" $seeds >"$B/logs/$target.log" 2>&1
