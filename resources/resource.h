// Resource identifiers shared by the resource script and the code.
#pragma once

#define IDS_PROJNAME        100
#define IDR_RRASSERVER      101
#define IDR_RASPORT         102
