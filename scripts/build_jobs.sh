# Sourced by the build scripts: how many compile jobs to run at once.
# JOBS overrides. Otherwise one per core, but at most one per 2 GB of available memory: a unity
# batch of this tree takes 1-1.5 GB to compile, and a machine with many cores and little memory
# otherwise runs out of it in the middle of a build. QUOR_MEMINFO names another meminfo file
# (the scripts' own test uses it).
quor_build_jobs() {
  if [ -n "${JOBS:-}" ]; then
    echo "$JOBS"
    return
  fi
  local cores available_kb by_memory
  cores=$(nproc)
  available_kb=$(awk '/^MemAvailable:/ { print $2 }' "${QUOR_MEMINFO:-/proc/meminfo}" 2>/dev/null || true)
  if [ -z "$available_kb" ]; then
    echo "$cores"
    return
  fi
  by_memory=$(( available_kb / (2 * 1024 * 1024) ))
  [ "$by_memory" -ge 1 ] || by_memory=1
  if [ "$by_memory" -lt "$cores" ]; then echo "$by_memory"; else echo "$cores"; fi
}
