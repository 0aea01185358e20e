"""The CCU's protocols, as strict as the CCU is. Knows nothing of devices or scripts."""
