#pragma once

#include "client/ExchangeRecord.h"

// The line of each of the client's fixed steps, as the report stamps it
// (ending with its own period, so a stamped line shows two).
const char* ClientNoteText(ClientNote note);
