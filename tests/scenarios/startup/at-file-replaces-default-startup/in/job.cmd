set %who at-file
display %who
