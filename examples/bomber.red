; Bomber: drops a DAT bomb on every second word of the core, from the word
; just past its own code all the way round to the word before it, and then
; does a second sweep over the words in between. Any program of two or more
; words is hit in the first sweep, and no word outside the bomber's own code
; is missed by the two sweeps together, so even a one-word program that sits
; still (the sitter) is killed in every round. After the second sweep the
; bomber waits in a loop.

bomber  MOV  bomb, @aim          ; drop a bomb where aim points
        ADD  #2, aim             ; and aim at the next word but one
        DJN  bomber, count       ; until this sweep is done
        MOV  #past - aim + 1, aim                   ; second sweep: the words in between,
        MOV  #(CORESIZE - (past - bomber)) / 2, count ; one fewer than in the first
        DJN  bomber, sweeps
wait    JMP  wait                ; both sweeps done

aim     DAT  #0, #past           ; the word just past the code
count   DAT  #0, #(CORESIZE - (past - bomber) + 1) / 2
sweeps  DAT  #0, #2
bomb    DAT  #0, #0
past
