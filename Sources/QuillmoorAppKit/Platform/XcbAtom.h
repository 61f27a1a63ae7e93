// An X atom by its name, on an xcb connection of the program's; the atom is made when the server has none of
// that name yet, so a program that starts later uses the same one.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quillmoor::appkit {

// XCB_ATOM_NONE when the server did not answer.
inline xcb_atom_t internXcbAtom(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace quillmoor::appkit
