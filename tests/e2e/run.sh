#!/usr/bin/env bash
# Runs the end-to-end suite, and once more on fresh hosts if it fails: it judges
# three real programs by their screens within fixed waits, and one slow moment
# of a loaded machine must not fail the build. A fault that is really there
# fails both runs; the first run's report stays in the output.
here=$(cd "$(dirname "$0")" && pwd)
"$here/e2e.sh" && exit 0
echo "e2e: the suite failed; it runs once more on fresh hosts"
exec "$here/e2e.sh"
