#include "platform/base/Resources.h"

namespace res {
namespace {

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

}  // namespace

void RegisterResources(const ResourceSet& set) {
  g_resources = &set;
}

const DialogTemplate* FindDialog(UINT id) {
  if (g_resources == nullptr) {
    return nullptr;
  }
  for (const DialogTemplate& dialog : g_resources->dialogs) {
    if (dialog.id == id) {
      return &dialog;
    }
  }
  return nullptr;
}

const char* FindString(UINT id) {
  if (g_resources == nullptr) {
    return nullptr;
  }
  for (const StringEntry& entry : g_resources->strings) {
    if (entry.id == id) {
      return entry.text;
    }
  }
  return nullptr;
}

const IconResource* FindIcon(UINT id) {
  if (g_resources == nullptr) {
    return nullptr;
  }
  for (const IconResource& icon : g_resources->icons) {
    if (icon.id == id) {
      return &icon;
    }
  }
  return nullptr;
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
    out.push_back(0xFF000000u | (image.palette[static_cast<std::size_t>(index)] & 0xFFFFFFu));
  }
  if (out.size() != count) {
    return {};
  }
  return out;
}

}  // namespace res
