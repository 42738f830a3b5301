#pragma once

// CIPAddressCtrl: the four-field IP address control of a dialog (an IpAddress control of
// the template), attached with DDX_Control. SetWindowText with "a.b.c.d" fills the fields;
// GetWindowText gives "a.b.c.d" with blank fields as 0.

#include "platform/ui/CWnd.h"

class CIPAddressCtrl : public CWnd {
 public:
  CIPAddressCtrl();
  ~CIPAddressCtrl() override;

  /// The four fields, first field first; a blank field reads 0. Returns the number of
  /// fields that are not blank (0 to 4).
  int GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const;
  /// The address as one number, field 0 in the high byte. Returns the non-blank count.
  int GetAddress(DWORD& address) const;
  void SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3);
  void SetAddress(DWORD address);
  /// Blanks all four fields.
  void ClearAddress();
  /// TRUE when all four fields are blank.
  [[nodiscard]] BOOL IsBlank() const;
};
