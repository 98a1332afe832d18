// An audio emitter as the mixer sees it: the bus its voices play through.
#pragma once

class AudioBus;

class CEmitter {
public:
    void SetBus(AudioBus* bus) { m_pBus = bus; }
    AudioBus* GetBus() const { return m_pBus; }

    AudioBus* m_pBus = nullptr;
};
