/*
 * Keeps one pointer to the registered resource set and answers id lookups by scanning its tables
 * in order, so the first of two equal ids wins. Before registration the lookups return null.
 * Decoding an icon image is independent of the registered set and either yields the whole image or
 * an empty vector.
 */
#include "platform/base/Resources.h"

namespace res {
namespace {

// Not owned: results of the Find functions point into this set too.
const ResourceSet* g_resources = nullptr;

int PixelIndex(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The first entry of a table with the id, or null.
template <class Entry>
const Entry* FindById(const std::vector<Entry>& table, UINT id) {
  for (const Entry& entry : table) {
    if (entry.id == id) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

void RegisterResources(const ResourceSet& set) {
  g_resources = &set;
}

const DialogTemplate* FindDialog(UINT id) {
  return g_resources == nullptr ? nullptr : FindById(g_resources->dialogs, id);
}

const char* FindString(UINT id) {
  const StringEntry* entry = g_resources == nullptr ? nullptr : FindById(g_resources->strings, id);
  return entry == nullptr ? nullptr : entry->text;
}

const IconResource* FindIcon(UINT id) {
  return g_resources == nullptr ? nullptr : FindById(g_resources->icons, id);
}

std::vector<std::uint32_t> DecodeIconImage(const IconImage& image) {
  if (image.width <= 0 || image.height <= 0) {
    return {};
  }
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  std::vector<std::uint32_t> out;
  out.reserve(count);
  for (char c : image.pixels) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      continue;
    }
    // Checked before a pixel is added, so trailing whitespace is still accepted after the last
    // one.
    if (out.size() == count) {
      return {};  // more pixels than the image holds
    }
    if (c == '.') {
      out.push_back(0);
      continue;
    }
    const int index = PixelIndex(c);
    if (index < 0) {
      return {};
    }
    // Forces full opacity and drops the entry's top byte: 0x123456 becomes 0xFF123456, so opaque
    // black stays distinct from the transparent 0.
    out.push_back(0xFF000000u | (image.palette[static_cast<std::size_t>(index)] & 0xFFFFFFu));
  }
  if (out.size() != count) {
    return {};
  }
  return out;
}

}  // namespace res
