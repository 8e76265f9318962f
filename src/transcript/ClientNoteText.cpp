#include "transcript/ClientNoteText.h"

const char* ClientNoteText(ClientNote note)
{
    switch (note) {
    case ClientNote::SocketAlreadyOpen:
        return "A Veln socket is opened.";
    case ClientNote::SocketNotCreated:
        return "Failed to create a Veln socket.";
    case ClientNote::InitSendFailed:
        return "Initiate Session failed sending request. Close the Veln socket.";
    case ClientNote::InitReceiveFailed:
        return "Initiate Session failed getting response from Gateway. Close the Veln socket.";
    case ClientNote::InitInvalidMessageType:
        return "InitSession failed. Receive an invalid response msg type.";
    case ClientNote::SocketClosed:
        return "Close the Veln socket.";
    case ClientNote::PduSendFailed:
        return "Failed sending Hart Request. Close the Veln socket.";
    case ClientNote::PduReceiveFailed:
        return "Failed getting Hart Response.  Close the Veln socket.";
    case ClientNote::SendOnClosedSocket:
        return "Socket is closed. Send HART Request failed.";
    }
    return "";
}
