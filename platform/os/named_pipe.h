// Named pipes "\\.\pipe\NAME" in message mode.
//
// Linux form: a SOCK_SEQPACKET Unix-domain socket in the runtime folder,
// <runtime>/pipe/<name>, the name in lower case (pipe names ignore case) and
// escaped as one path element. One ReadFile gives one message, as a
// message-mode pipe does; a message longer than the buffer gives its first
// part with ERROR_MORE_DATA, and the rest is dropped. Both ends check that the
// peer runs as the same user.
//
// The program is only a client (CreateFileW on the pipe's path, WriteFile,
// ReadFile, CloseHandle). The server side is here for tests and stand-ins:
// one process serves a name; its instances share one listening socket.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/io_object.h"
#include "platform/os/unix_socket.h"
#include "platform/os/win_types.h"

namespace os {

// True for "\\.\pipe\" followed by a name (either separator, any case).
bool IsPipePath(std::u16string_view path);
// The socket of a pipe path; nothing for a path that names no pipe.
std::optional<std::string> PipeSocketPath(std::u16string_view path);

// The client end, as CreateFileW opens it: INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nobody serves the pipe, ERROR_PIPE_BUSY when the
// server cannot take another client now, ERROR_ACCESS_DENIED when another
// user serves it. Reads and writes go through ReadFile / WriteFile
// (os::ReadFileWithin for a bounded wait for the reply).
HANDLE OpenPipeClient(std::u16string_view path);

// ConnectNamedPipe with a bound: FALSE and ERROR_TIMEOUT when no client came.
BOOL ConnectNamedPipeWithin(HANDLE pipe, DWORD timeout_ms);

}  // namespace os

#define PIPE_ACCESS_INBOUND 0x00000001u
#define PIPE_ACCESS_OUTBOUND 0x00000002u
#define PIPE_ACCESS_DUPLEX 0x00000003u
#define PIPE_TYPE_BYTE 0x00000000u
#define PIPE_TYPE_MESSAGE 0x00000004u
#define PIPE_READMODE_BYTE 0x00000000u
#define PIPE_READMODE_MESSAGE 0x00000002u
#define PIPE_WAIT 0x00000000u
#define PIPE_UNLIMITED_INSTANCES 255u
#ifndef ERROR_PIPE_LISTENING
#define ERROR_PIPE_LISTENING 536L
#endif

// Every mode is served as a message pipe. A name that another process serves
// fails with ERROR_PIPE_BUSY.
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD open_mode, DWORD pipe_mode, DWORD max_instances,
                        DWORD out_buffer_size, DWORD in_buffer_size, DWORD default_timeout,
                        void* security);
// Waits for a client (no bound; see os::ConnectNamedPipeWithin). `overlapped`
// must be null. ERROR_PIPE_CONNECTED when a client is already connected.
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
BOOL DisconnectNamedPipe(HANDLE pipe);
