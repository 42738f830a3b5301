// Strings, time and resource data.
