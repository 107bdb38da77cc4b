// The application's event receiver: which keys are held right now.
//
// The engine calls OnEvent from inside the device's run, on the main thread;
// the render loop asks isKeyDown between run calls. Every event passes on, so
// the first-person camera still sees the keys and the mouse.
#pragma once

#include <irrlicht.h>

class KeyStateReceiver : public irr::IEventReceiver {
public:
    KeyStateReceiver();

    // Records the state of the key of a key input event; ignores every other
    // event. Always returns false: no event is consumed.
    bool OnEvent(const irr::SEvent& event) override;

    // True while the key is held; false for a code outside the key table.
    virtual bool isKeyDown(irr::EKEY_CODE key) const;

private:
    bool keyStates[irr::KEY_KEY_CODES_COUNT];
};
