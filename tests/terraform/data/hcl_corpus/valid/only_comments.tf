# nothing here yet
// still nothing
/* and nothing */
