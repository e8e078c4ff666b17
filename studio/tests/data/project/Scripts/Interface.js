// The fixture project's interface: one knob, a counter the watch table shows, and an
// included helper file.
Content.makeFrontInterface(600, 400);
include("Helpers.js");

const var Knob1 = Content.addKnob("Knob1", 20, 20);
var counter = helperValue();
function onNoteOn()
{
	
}
 function onNoteOff()
{
	
}
 function onController()
{
	
}
 function onTimer()
{
	
}
 function onControl(number, value)
{
	
}
