#include "tags/flac_comments.h"

#include <FLAC/metadata.h>
#include <taglib/tstring.h>

namespace audiere {

std::optional<TagList> readFlacComments(const std::string& path) {
  FLAC__StreamMetadata* block = nullptr;
  if (!FLAC__metadata_get_tags(path.c_str(), &block) || !block) return std::nullopt;
  TagList tags;
  const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
  for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
    const auto& entry = comments.comments[i];
    const std::string text(reinterpret_cast<const char*>(entry.entry), entry.length);
    const auto equals = text.find('=');
    if (equals == 0 || equals == std::string::npos) continue;
    std::string key = text.substr(0, equals);
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Through TagLib's UTF-8 reading, so that a damaged value still comes back as valid UTF-8.
    tags.emplace_back(key, TagLib::String(text.substr(equals + 1), TagLib::String::UTF8).to8Bit(true));
  }
  FLAC__metadata_object_delete(block);
  if (tags.empty()) return std::nullopt;
  return tags;
}

}  // namespace audiere
