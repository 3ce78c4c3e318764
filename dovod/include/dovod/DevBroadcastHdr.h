#pragma once
// The header of a device-change message, as the buses that process such messages receive it. The
// interfaces only pass it on by pointer, so it stays opaque here on every platform and <windows.h>
// stays out of them; the Windows code that reads one includes <dbt.h>, whose definition this
// declaration names.

struct _DEV_BROADCAST_HDR;
typedef struct _DEV_BROADCAST_HDR DEV_BROADCAST_HDR;
