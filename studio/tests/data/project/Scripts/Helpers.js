// Included by the interface script.
inline function helperValue()
{
	return 1;
}
