#!/bin/sh
# Lays out a private CUPS scheduler in one directory, so that the printer tests
# reach a real cupsd without touching the host's own configuration, spool or
# queues. The test starts and stops the scheduler itself; this script only
# writes the tree:
#
#   DIR/cupsd.conf, DIR/cups-files.conf   the scheduler's configuration
#   DIR/cups.sock                          its only listening socket
#   DIR/etc, spool, spool/tmp, cache, state, log
#   DIR/lib                                the server binaries: links to the
#                                          system's, with a backend directory
#                                          of its own that holds "capture"
#   DIR/client                             an empty client configuration root
#   DIR/capture, DIR/capture.titles        what the capture backend received
#
# The capture backend appends each job's document to DIR/capture and its
# title (one line) to DIR/capture.titles, so a test can tell when a job has
# come through and which one it was. Its device URI is capture:/.
#
# Usage: cups_fixture.sh DIR   (DIR must exist, be empty and be short enough
# for a unix socket path).
set -eu

dir=$1
system_bin=/usr/lib/cups

mkdir -p "$dir/etc" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" \
  "$dir/lib/backend" "$dir/client"

for entry in "$system_bin"/*; do
  name=$(basename "$entry")
  [ "$name" = backend ] && continue
  ln -s "$entry" "$dir/lib/$name"
done

# cupsd runs a backend as root only when nobody else may read or run it, and
# runs none at all from a file or directory that others could write.
cat > "$dir/lib/backend/capture" <<SCRIPT
#!/bin/sh
# Without arguments a backend lists the devices it offers.
if [ \$# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture for tests"'
  exit 0
fi
if [ \$# -ge 6 ]; then
  cat "\$6" >> "$dir/capture"
else
  cat >> "$dir/capture"
fi
printf '%s\\n' "\$3" >> "$dir/capture.titles"
SCRIPT
chown root:root "$dir/lib/backend" "$dir/lib/backend/capture"
chmod 0755 "$dir/lib/backend"
chmod 0700 "$dir/lib/backend/capture"

cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel debug
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
JobRetryLimit 0
PreserveJobHistory No
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin $dir/lib
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice No
SystemGroup root
CONF
