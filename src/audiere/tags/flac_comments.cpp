/*
 * Reads a FLAC file's comment block into a list of lower-case keys and UTF-8 values. libFLAC loads
 * the metadata chain through stdio callbacks on a duplicate of the caller's descriptor, an
 * iterator finds the block, and each entry is split and copied out before the chain is freed.
 */
#include "tags/flac_comments.h"

#include <FLAC/metadata.h>
#include <taglib/tstring.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace audiere {
namespace {

std::size_t readFile(void* out, std::size_t size, std::size_t count, FLAC__IOHandle file) {
  return std::fread(out, size, count, static_cast<std::FILE*>(file));
}
int seekFile(FLAC__IOHandle file, FLAC__int64 offset, int whence) {
  return fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence);
}
FLAC__int64 tellFile(FLAC__IOHandle file) { return ftello(static_cast<std::FILE*>(file)); }
int endOfFile(FLAC__IOHandle file) { return std::feof(static_cast<std::FILE*>(file)); }

// The comment block of the chain, null when there is none.
const FLAC__StreamMetadata* commentBlock(FLAC__Metadata_Chain* chain, FLAC__Metadata_Iterator* it) {
  // The iterator starts on the first block, so the loop tests a block before moving on.
  FLAC__metadata_iterator_init(it, chain);
  do {
    if (FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
      return FLAC__metadata_iterator_get_block(it);
  } while (FLAC__metadata_iterator_next(it));
  return nullptr;
}

}  // namespace

std::optional<TagList> readFlacComments(int fd) {
  // fclose() closes only this duplicate, but both descriptors share one file position, so the
  // caller's position moves too.
  const int own = dup(fd);
  if (own < 0) return std::nullopt;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(own, "rb"), &std::fclose);
  if (!file) {
    ::close(own);
    return std::nullopt;
  }
  std::unique_ptr<FLAC__Metadata_Chain, void (*)(FLAC__Metadata_Chain*)> chain(FLAC__metadata_chain_new(),
                                                                               &FLAC__metadata_chain_delete);
  // Declared after the chain and the file, so it is destroyed before them.
  std::unique_ptr<FLAC__Metadata_Iterator, void (*)(FLAC__Metadata_Iterator*)> it(FLAC__metadata_iterator_new(),
                                                                                  &FLAC__metadata_iterator_delete);
  // The write and close callbacks are null: the chain is only read, and the unique_ptr closes the
  // file.
  const FLAC__IOCallbacks callbacks{readFile, nullptr, seekFile, tellFile, endOfFile, nullptr};
  if (!chain || !it || fseeko(file.get(), 0, SEEK_SET) != 0 ||
      !FLAC__metadata_chain_read_with_callbacks(chain.get(), file.get(), callbacks))
    return std::nullopt;
  const FLAC__StreamMetadata* block = commentBlock(chain.get(), it.get());
  if (!block) return std::nullopt;
  TagList tags;
  const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
  for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
    const auto& entry = comments.comments[i];
    // The text is taken by its stored length, so an embedded zero byte does not cut it short.
    const std::string text(reinterpret_cast<const char*>(entry.entry), entry.length);
    const auto equals = text.find('=');
    // Entries without a key or without an equals sign are skipped. Only the first sign splits:
    // "Title=a=b" gives "title" and "a=b".
    if (equals == 0 || equals == std::string::npos) continue;
    std::string key = text.substr(0, equals);
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Through TagLib's UTF-8 reading, so that a damaged value still comes back as valid UTF-8.
    tags.emplace_back(key, TagLib::String(text.substr(equals + 1), TagLib::String::UTF8).to8Bit(true));
  }
  // A block without one usable entry counts as no comments at all.
  if (tags.empty()) return std::nullopt;
  return tags;
}

}  // namespace audiere
