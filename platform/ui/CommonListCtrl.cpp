// The parts of CListCtrl that stand on its other members alone, the same on every backend.

#include "platform/ui/CListCtrl.h"

CListCtrl::CListCtrl() = default;

int CListCtrl::InsertItem(const LVITEM* item) {
  if (item == nullptr) {
    return -1;
  }
  return InsertItem(item->mask, item->iItem, item->pszText, item->state, item->stateMask, item->iImage,
                    item->lParam);
}
