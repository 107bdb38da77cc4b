// The application's event receiver: which keys are held right now, how often
// each went down since the render loop last asked, and, in orbit mode, the
// mouse for the orbit camera.
//
// The engine calls OnEvent from inside the device's run, on the main thread;
// the render loop asks isKeyDown and takeKeyPress between run calls. Every
// event passes on, so the first-person camera still sees the keys and the
// mouse, except while text is typed into a list over the picture: then keys
// going down are kept for the list, in order, and reach neither the camera
// nor the loop's keys.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <vector>

// A key that went down while typing: its code and the character it makes
// (0 for keys that make none).
struct TypedKey {
    irr::EKEY_CODE key;
    wchar_t character;
};

class KeyStateReceiver : public irr::IEventReceiver {
public:
    KeyStateReceiver();

    // Records the state of the key of a key input event, and a press when the
    // key goes down; while typing, keeps a key going down as typed instead
    // and consumes it. Hands mouse events to the mouse controls, if any.
    // Returns true only for a consumed typed key.
    bool OnEvent(const irr::SEvent& event) override;

    // True while the key is held; false for a code outside the key table.
    virtual bool isKeyDown(irr::EKEY_CODE key) const;

    // True once for every time the key went down since the last calls, also
    // when it is up again already: taps between two frames are neither lost
    // nor merged, and the repeats of a held key are no new press.
    bool takeKeyPress(irr::EKEY_CODE key);

    // True once when any key went down since the last call.
    bool takeAnyKeyPress();

    // Sends every mouse event also to controls, with the middle and the right
    // button exchanged (the engine's orbit camera zooms with the middle button
    // and pans with the right one; the viewer wants it the other way round).
    // Null stops it.
    void forwardMouse(irr::IEventReceiver* controls);

    // Typing starts right after a press of this key, in the same event flow,
    // so that what is typed at once after it does not act as other keys do.
    void startTypingAfter(irr::EKEY_CODE key);
    void startTyping();
    // Ends typing; the keys typed and not taken yet are dropped.
    void stopTyping();
    bool typing() const { return typingOn; }
    // The keys typed since the last call, in order.
    std::vector<TypedKey> takeTypedKeys();

private:
    bool keyStates[irr::KEY_KEY_CODES_COUNT];
    uint16_t keyPresses[irr::KEY_KEY_CODES_COUNT];
    bool anyKeyPress = false;
    irr::IEventReceiver* mouseControls = nullptr;
    bool typingOn = false;
    irr::EKEY_CODE typingKey = irr::KEY_KEY_CODES_COUNT;  // none
    std::vector<TypedKey> typed;
};

// Events as the engine delivers them, for the controls the viewer drives
// itself: a key going down or up, and a mouse event with no button held and
// no position of its own (the engine's cameras ask the cursor where it is).
irr::SEvent keyInputEvent(irr::EKEY_CODE key, bool pressedDown, wchar_t character = 0);
irr::SEvent mouseInputEvent(irr::EMOUSE_INPUT_EVENT kind);
