#pragma once

// The test-support library in one include: the isolated-LAN check, UDP peers and reply
// texts. Qt tests add tests/common/QtApp.h; tests that run programs add Process.h.

#include "tests/common/Lan.h"
#include "tests/common/Peer.h"
#include "tests/common/Replies.h"
