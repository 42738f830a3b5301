// The device table and its list rows: row i of the list and record i of m_devices always
// describe the same reply. All three operations run on the user-interface thread. The
// table holds at most core::ReplyEngine::kMaxRows records between two scans.

#include <charconv>
#include <optional>

#include "mainwnd/DeviceListDlg.h"
#include "platform/base/Memory.h"

void CDeviceListDlg::AddDevice(const char* reply, const char* time) {
  const std::optional<DeviceRecord> record = protocol::ParseReply(reply);
  if (!record) {
    // Not a reply after all: neither a row nor a record.
    return;
  }
  if (m_devices.size() >= core::ReplyEngine::kMaxRows) {
    // The table is full until the next Scan; the receiver drops such replies before they
    // come here, this keeps the bound for any other caller.
    return;
  }
  const int count = m_list.GetItemCount();
  // "%d" of the new row's number.
  char number[16];
  *std::to_chars(number, number + sizeof number - 1, count + 1).ptr = '\0';
  const int item = m_list.InsertItem(LVIF_TEXT, count, number, 0, 0, 0, 0);
  if (item < 0) {
    // The list refused the row; without it the record would belong to no row.
    return;
  }
  m_list.SetItemText(item, 1, record->ip);
  m_list.SetItemText(item, 2, record->serial);
  m_list.SetItemText(item, 3, time);
  m_devices.push_back(*record);
}

void CDeviceListDlg::ClearDevices() {
  m_list.SendMessage(LVM_DELETEALLITEMS);
  // The storage goes back too: a flood's million rows are not kept for the next scan.
  m_devices.clear();
  m_replies.Reset();
  platform::ReturnFreeMemory();
}

DeviceRecord CDeviceListDlg::GetDevice(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_devices.size()) {
    return DeviceRecord{};
  }
  return m_devices[static_cast<std::size_t>(index)];
}
