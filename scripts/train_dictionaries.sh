#!/usr/bin/env bash
# Trains the four compression dictionaries from the corpus in
# compression/dictionary_corpus with the zstd command-line tool, each with the
# dictionary id that stored data names it by. The results are committed as
# compression/dictionaries/*.dict and embedded by the build; run this again only
# when the corpus changes, and then re-compress every frame made with the old
# dictionaries (a frame can only be expanded with the dictionary it was made with).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="$root/compression/dictionary_corpus"
out="$root/compression/dictionaries"
mkdir -p "$out"

# name, corpus folder, dictionary id, largest dictionary size in bytes
train() {
    local name=$1 folder=$2 id=$3 maxSize=$4
    # -B splits the few corpus files into many small samples, which the trainer needs.
    zstd --train -q -f -B512 --maxdict="$maxSize" --dictID=$((id)) \
        -o "$out/$name.dict" "$corpus/$folder"/*
    echo "$name.dict: $(stat -c %s "$out/$name.dict") bytes, id $id"
}

train preset       module_trees 0x47e14fb2 4096
train javascript   scripts      0x32148be8 4096
train user_preset  user_presets 0x7f503702 2048
train sample_map   sample_maps  0x1b16fb91 8192
