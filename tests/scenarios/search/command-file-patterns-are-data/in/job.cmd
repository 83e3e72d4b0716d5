find-file notes.txt
add-mode MAGIC
replace-string "\([a-z]+\)=\([0-9]+\)" "\2:\1"
beginning-of-file
!force search-forward "[a"
!force search-forward "\(x"
!force search-forward "[\"
!force search-forward "[^a-z]*[0-9]"
display $match
save-file
exit-tovel
