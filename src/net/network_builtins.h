// The network_* built-ins: sockets and servers by table id, connects, sends and configuration.
// What comes back reaches scripts as networking events (net/socket_table.h).
#pragma once

#include "value/rvalue.h"

class CInstance;

#define VX_NETWORK_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
VX_NETWORK_NATIVE(F_NETWORK_Create_Socket)
VX_NETWORK_NATIVE(F_NETWORK_Create_Socket_Ext)
VX_NETWORK_NATIVE(F_NETWORK_Create_Server)
VX_NETWORK_NATIVE(F_NETWORK_Create_Server_Raw)
VX_NETWORK_NATIVE(F_NETWORK_Connect)
VX_NETWORK_NATIVE(F_NETWORK_Connect_ex)
VX_NETWORK_NATIVE(F_NETWORK_Connect_ASync)
VX_NETWORK_NATIVE(F_NETWORK_Connect_ASync_ex)
VX_NETWORK_NATIVE(F_NETWORK_Send_Packet)
VX_NETWORK_NATIVE(F_NETWORK_Send_Raw)
VX_NETWORK_NATIVE(F_NETWORK_Send_Broadcast)
VX_NETWORK_NATIVE(F_NETWORK_Send_UDP)
VX_NETWORK_NATIVE(F_NETWORK_Send_UDP_Raw)
VX_NETWORK_NATIVE(F_NETWORK_Resolve)
VX_NETWORK_NATIVE(F_NETWORK_Destroy_Socket)
VX_NETWORK_NATIVE(F_NETWORK_Set_Timeout)
VX_NETWORK_NATIVE(F_NETWORK_Set_Config)
#undef VX_NETWORK_NATIVE
