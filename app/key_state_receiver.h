// The application's event receiver: which keys are held right now, which
// were pressed since the render loop last asked, and, in orbit mode, the
// mouse for the orbit camera.
//
// The engine calls OnEvent from inside the device's run, on the main thread;
// the render loop asks isKeyDown and takeKeyPress between run calls. Every
// event passes on, so the first-person camera still sees the keys and the
// mouse.
#pragma once

#include <irrlicht.h>

class KeyStateReceiver : public irr::IEventReceiver {
public:
    KeyStateReceiver();

    // Records the state of the key of a key input event, and a press when the
    // key goes down; hands mouse events to the mouse controls, if any.
    // Always returns false: no event is consumed.
    bool OnEvent(const irr::SEvent& event) override;

    // True while the key is held; false for a code outside the key table.
    virtual bool isKeyDown(irr::EKEY_CODE key) const;

    // True once for every time the key went down since the last call, also
    // when it is up again already: a tap between two frames is not lost, and
    // the repeats of a held key are no new press.
    bool takeKeyPress(irr::EKEY_CODE key);

    // True once when any key went down since the last call.
    bool takeAnyKeyPress();

    // Sends every mouse event also to controls, with the middle and the right
    // button exchanged (the engine's orbit camera zooms with the middle button
    // and pans with the right one; the viewer wants it the other way round).
    // Null stops it.
    void forwardMouse(irr::IEventReceiver* controls);

private:
    bool keyStates[irr::KEY_KEY_CODES_COUNT];
    bool keyPresses[irr::KEY_KEY_CODES_COUNT];
    bool anyKeyPress = false;
    irr::IEventReceiver* mouseControls = nullptr;
};

// Events as the engine delivers them, for the controls the viewer drives
// itself: a key going down or up, and a mouse event with no button held and
// no position of its own (the engine's cameras ask the cursor where it is).
irr::SEvent keyInputEvent(irr::EKEY_CODE key, bool pressedDown);
irr::SEvent mouseInputEvent(irr::EMOUSE_INPUT_EVENT kind);
