#include "app/key_state_receiver.h"

namespace {

// Key codes come from the platform's key mapping; one outside the table is
// ignored rather than written past it.
bool inKeyTable(irr::EKEY_CODE key)
{
    return static_cast<unsigned>(key) < static_cast<unsigned>(irr::KEY_KEY_CODES_COUNT);
}

}  // namespace

KeyStateReceiver::KeyStateReceiver() : keyStates{} {}

bool KeyStateReceiver::OnEvent(const irr::SEvent& event)
{
    if (event.EventType == irr::EET_KEY_INPUT_EVENT && inKeyTable(event.KeyInput.Key))
        keyStates[event.KeyInput.Key] = event.KeyInput.PressedDown;
    return false;
}

bool KeyStateReceiver::isKeyDown(irr::EKEY_CODE key) const
{
    return inKeyTable(key) && keyStates[key];
}
