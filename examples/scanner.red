; Scanner: looks at every word of the core in turn, from the word just past
; its own code all the way round to the word before it, and compares each with
; an empty word (CMP). A word that is not empty holds part of another program
; (or something that program wrote), and the scanner wipes it out by copying
; the empty word over it: a program that runs into an empty word dies. So a
; program that sits still, however small, is found and killed in every round.
; When every word has been looked at, the scanner waits in a loop.

scan    CMP  blank, >probe       ; is the next word empty? (probe moves on)
        JMP  found               ; no: something is there
        DJN  scan, count         ; yes: on to the next, until all are seen
wait    JMP  wait

found   MOV  blank, <probe       ; wipe out the word that was found
        JMP  scan                ; it is empty now, and counted when seen again

probe   DAT  #0, #past           ; the word to look at next
count   DAT  #0, #CORESIZE - (past - scan)
blank   DAT  $0, $0              ; exactly what an empty word of the core holds
past
