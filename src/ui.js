// Page toolkit: elements, escaping, fields, numbers, icons, colours, printing, tabs.
