# Sourced by the window benches: the folders of a new player's first start. A start in
# folders the machine has used before measures its history (Mesa's on-disk shader cache
# holding the programs already built, a warm font cache), not the program.
# Mesa keeps its cache where these say when they are set; unset, it follows
# XDG_CACHE_HOME, which `fresh_folders` points at an empty folder.
unset MESA_SHADER_CACHE_DIR MESA_GLSL_CACHE_DIR MESA_SHADER_CACHE_DISABLE MESA_GLSL_CACHE_DISABLE

# Sets `fresh` to the assignments (for `env` or `export`) that give a program FOLDER's
# own empty home, cache, configuration, data and state folders (made here):
#   fresh_folders "$work/floor"; env "${fresh[@]}" "$floor" &
# `env` hands its own process over to the program, so `$!` is the program's.
fresh_folders() {
  local folder="$1"
  mkdir -p "$folder/home" "$folder/cache" "$folder/config" "$folder/data" "$folder/state"
  fresh=(HOME="$folder/home" XDG_CACHE_HOME="$folder/cache" XDG_CONFIG_HOME="$folder/config"
    XDG_DATA_HOME="$folder/data" XDG_STATE_HOME="$folder/state")
}
