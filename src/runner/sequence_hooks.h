// The sequence player's calls into particle systems (on its own floor) and the measured frame
// rate, installed at start-up.
#pragma once

// Installs g_SequenceParticleHooks and g_pfnSequenceMeasuredFps; Runner_InstallHooks calls it.
void SequenceHooks_Install();
