"""Serves a home full of hostile texts to scripts_test.cc. Arguments: tools folder, address."""

import signal
import sys

sys.path.insert(0, sys.argv[1])

from ccusim import Ccu, samples
from ccusim.home import Home
from ccusim.objects import Variable

NAME = '<xml><exec>"); \\n %41 {{.}} ! Küche'
PROSE = "a\tb\r\nc\rd\ne"

home = Home()
home.add_devices(samples.switch("RF1", NAME), samples.dimmer('RF"2\\', "Dimmer"))
home.add_room(NAME, "RF1:1", 'RF"2\\:1', comment=PROSE)
home.add_room("Hall", "RF1:1")
home.add_function("Light", "RF1:1", comment=NAME)
home.add_program(NAME, description=PROSE, visible=False)
home.add_variable("Text", "STRING", description=PROSE)
home.add_variable("Real", "FLOAT", minimum=-0.5, maximum=1500000.0, unit="°C")
home.add_variable("Flag", "BOOL", value_name1=NAME)
home.add_variable("Enum", "ENUM", value_list="a;;c")
home.variables.members.append(Variable("Deleted", id=999))
home.add(Variable("Unsupported", value_type=16), to=home.variables)
home.add_variable("Alarm", "ALARM", value_name0="quiet", value_name1="loud")

with Ccu(sys.argv[2], home, interfaces=()):
    signal.pause()
