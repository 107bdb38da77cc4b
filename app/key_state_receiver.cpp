/*
 * Key events update a table of held keys and a press counter for each key, which the render loop
 * drains; while typing is on, key-downs go to a typed list instead and are consumed. A press of
 * the key set by startTypingAfter turns typing on within the same event, so the keys after it go
 * to the list. Mouse events are copied with the middle and right buttons exchanged and handed to
 * the forwarded controls. keyInputEvent and mouseInputEvent build events for the controls the
 * viewer drives itself.
 */
#include "app/key_state_receiver.h"

namespace {

// Key codes come from the platform's key mapping; one outside the table is
// ignored rather than written past it.
bool inKeyTable(irr::EKEY_CODE key)
{
    // The cast turns a negative code into a large value, so one comparison rejects both ends.
    return static_cast<unsigned>(key) < static_cast<unsigned>(irr::KEY_KEY_CODES_COUNT);
}

irr::EMOUSE_INPUT_EVENT withMiddleAndRightExchanged(irr::EMOUSE_INPUT_EVENT kind)
{
    switch (kind) {
    case irr::EMIE_RMOUSE_PRESSED_DOWN: return irr::EMIE_MMOUSE_PRESSED_DOWN;
    case irr::EMIE_MMOUSE_PRESSED_DOWN: return irr::EMIE_RMOUSE_PRESSED_DOWN;
    case irr::EMIE_RMOUSE_LEFT_UP: return irr::EMIE_MMOUSE_LEFT_UP;
    case irr::EMIE_MMOUSE_LEFT_UP: return irr::EMIE_RMOUSE_LEFT_UP;
    case irr::EMIE_RMOUSE_DOUBLE_CLICK: return irr::EMIE_MMOUSE_DOUBLE_CLICK;
    case irr::EMIE_MMOUSE_DOUBLE_CLICK: return irr::EMIE_RMOUSE_DOUBLE_CLICK;
    case irr::EMIE_RMOUSE_TRIPLE_CLICK: return irr::EMIE_MMOUSE_TRIPLE_CLICK;
    case irr::EMIE_MMOUSE_TRIPLE_CLICK: return irr::EMIE_RMOUSE_TRIPLE_CLICK;
    default: return kind;
    }
}

// The right and middle bits trade places and other buttons stay: right alone held becomes middle
// alone held.
irr::u32 withMiddleAndRightExchanged(irr::u32 buttonStates)
{
    const irr::u32 right = irr::EMBSM_RIGHT;
    const irr::u32 middle = irr::EMBSM_MIDDLE;
    const irr::u32 others = buttonStates & ~(right | middle);
    return others | ((buttonStates & right) ? middle : 0u) | ((buttonStates & middle) ? right : 0u);
}

// Far more presses of one key than any frame sees; the count stops there.
const uint16_t kMostPresses = 1000;

// Typed keys a list has not taken yet; the rest is dropped.
const size_t kMostTypedKeys = 256;

}  // namespace

// Value-initialising both arrays starts every key up with no presses waiting.
KeyStateReceiver::KeyStateReceiver() : keyStates{}, keyPresses{} {}

bool KeyStateReceiver::OnEvent(const irr::SEvent& event)
{
    if (event.EventType == irr::EET_KEY_INPUT_EVENT && inKeyTable(event.KeyInput.Key)) {
        const irr::EKEY_CODE key = event.KeyInput.Key;
        // Only key-downs are taken while typing; key-ups fall through below and clear the held
        // state as usual.
        if (typingOn && event.KeyInput.PressedDown) {
            // Held all the same, so that its repeats once typing ends are no
            // new press.
            keyStates[key] = true;
            if (typed.size() < kMostTypedKeys)
                typed.push_back(TypedKey{key, event.KeyInput.Char});
            return true;
        }
        // A held key repeats its down events without an up between them.
        const bool press = event.KeyInput.PressedDown && !keyStates[key];
        // The cap keeps the uint16_t counter from wrapping to zero and losing presses.
        if (press && keyPresses[key] < kMostPresses)
            ++keyPresses[key];
        if (press)
            anyKeyPress = true;
        keyStates[key] = event.KeyInput.PressedDown;
        // The typing key's own press is counted above, so the loop still sees it; only the keys
        // after it go to the list.
        if (press && key == typingKey)
            startTyping();
    }
    // Mouse events are forwarded whether or not typing is on.
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT && mouseControls) {
        irr::SEvent exchanged = event;
        exchanged.MouseInput.Event = withMiddleAndRightExchanged(event.MouseInput.Event);
        exchanged.MouseInput.ButtonStates = withMiddleAndRightExchanged(event.MouseInput.ButtonStates);
        mouseControls->OnEvent(exchanged);
    }
    return false;
}

bool KeyStateReceiver::takeAnyKeyPress()
{
    // Reading and clearing together report a burst of presses once.
    const bool pressed = anyKeyPress;
    anyKeyPress = false;
    return pressed;
}

bool KeyStateReceiver::isKeyDown(irr::EKEY_CODE key) const
{
    return inKeyTable(key) && keyStates[key];
}

bool KeyStateReceiver::takeKeyPress(irr::EKEY_CODE key)
{
    // Each call takes one press: three taps between frames give three true calls in a row.
    if (!inKeyTable(key) || keyPresses[key] == 0)
        return false;
    --keyPresses[key];
    return true;
}

void KeyStateReceiver::forwardMouse(irr::IEventReceiver* controls) { mouseControls = controls; }

void KeyStateReceiver::startTypingAfter(irr::EKEY_CODE key) { typingKey = key; }

void KeyStateReceiver::startTyping() { typingOn = true; }

void KeyStateReceiver::stopTyping()
{
    typingOn = false;
    typed.clear();
}

std::vector<TypedKey> KeyStateReceiver::takeTypedKeys()
{
    std::vector<TypedKey> taken;
    // Swapping hands over the list and leaves the receiver's own list empty.
    taken.swap(typed);
    return taken;
}

irr::SEvent keyInputEvent(irr::EKEY_CODE key, bool pressedDown, wchar_t character)
{
    irr::SEvent event;
    event.EventType = irr::EET_KEY_INPUT_EVENT;
    event.KeyInput.Char = character;
    event.KeyInput.Key = key;
    event.KeyInput.PressedDown = pressedDown;
    event.KeyInput.Shift = false;
    event.KeyInput.Control = false;
    return event;
}

irr::SEvent mouseInputEvent(irr::EMOUSE_INPUT_EVENT kind)
{
    irr::SEvent event;
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = kind;
    event.MouseInput.X = 0;
    event.MouseInput.Y = 0;
    event.MouseInput.Wheel = 0.0f;
    event.MouseInput.Shift = false;
    event.MouseInput.Control = false;
    event.MouseInput.ButtonStates = 0;
    return event;
}
